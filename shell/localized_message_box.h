#pragma once
// The message box of the program: the standard buttons carry the captions of
// the current language ("S_YES", "S_NO", "S_CANCEL", "S_OK").

#include "shell/message_sink.h"

class QWidget;

MessageAnswer LocalizedMessageBox(QWidget* owner, const CLanguageTable& language, const QString& text,
                                  const QString& caption, MessageButtons buttons);

class CLocalizedMessageSink : public MessageSink {
public:
    CLocalizedMessageSink(const CLanguageTable& language, QWidget* owner = nullptr)
        : m_language(language), m_owner(owner) {}
    void SetOwner(QWidget* owner) { m_owner = owner; }
    MessageAnswer Show(const Message& message) override;

private:
    const CLanguageTable& m_language;
    QWidget* m_owner;
};
