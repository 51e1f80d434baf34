/*
 * Builds Qt message boxes whose standard buttons carry captions from the language table, and maps
 * the pressed button back to a MessageAnswer. ButtonsOf turns a button set into an ordered list:
 * the first entry becomes the default button, and the last becomes both the escape button and the
 * fallback answer. CLocalizedMessageSink renders a Message and looks up its caption key before
 * calling LocalizedMessageBox.
 */
#include "shell/localized_message_box.h"

#include "shell/language_table.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

struct ButtonSpec {
    QMessageBox::StandardButton button;
    const char* key;
    MessageAnswer answer;
};

constexpr ButtonSpec kYes{QMessageBox::Yes, "S_YES", MessageAnswer::Yes};
constexpr ButtonSpec kNo{QMessageBox::No, "S_NO", MessageAnswer::No};
constexpr ButtonSpec kOk{QMessageBox::Ok, "S_OK", MessageAnswer::Ok};
constexpr ButtonSpec kCancel{QMessageBox::Cancel, "S_CANCEL", MessageAnswer::Cancel};

// Ok, like any value outside the enum, falls through to the single Ok button.
std::vector<ButtonSpec> ButtonsOf(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::OkCancel:
        return {kOk, kCancel};
    case MessageButtons::YesNo:
        return {kYes, kNo};
    case MessageButtons::YesNoCancel:
        return {kYes, kNo, kCancel};
    case MessageButtons::Ok:
        break;
    }
    return {kOk};
}

}  // namespace

MessageAnswer LocalizedMessageBox(QWidget* owner, const CLanguageTable& language, const QString& text,
                                  const QString& caption, MessageButtons buttons) {
    const auto specs = ButtonsOf(buttons);
    // Only the Yes/No sets get the question icon; Ok and OkCancel show none.
    const bool question = buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel;
    QMessageBox box(question ? QMessageBox::Question : QMessageBox::NoIcon, caption, text, QMessageBox::NoButton,
                    owner);
    for (const ButtonSpec& button : specs)
        box.addButton(button.button)->setText(language.Lookup(QString::fromLatin1(button.key)));
    // For YesNoCancel, Enter gives Yes and Escape gives Cancel; for Ok, both give Ok.
    box.setDefaultButton(specs.front().button);
    box.setEscapeButton(specs.back().button);
    // For a standard button, exec returns its StandardButton value, which is compared below.
    const int pressed = box.exec();
    for (const ButtonSpec& button : specs)
        if (pressed == button.button)
            return button.answer;
    // A result matching no button gives the last answer, the same one Escape gives.
    return specs.back().answer;
}

MessageAnswer CLocalizedMessageSink::Show(const Message& message) {
    return LocalizedMessageBox(m_owner, m_language, RenderMessage(m_language, message),
                               m_language.Lookup(message.captionKey), message.buttons);
}
