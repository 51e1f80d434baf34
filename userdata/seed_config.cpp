/*
 * Converts a seed advance rule between its text ("N+1", "N-3") and a mode with a step byte, and
 * builds that text from the expression dialog's number field. A step of 1 picks the mode by one,
 * so "N+1" reads as PlusOne and writes back as "N+1".
 */
#include "userdata/seed_config.h"

#include "platform/number_text.h"

SeedConfig ReadSeedConfig(const QString& text) {
    const bool plus = text.size() > 1 && text[1] == u'+';
    const auto step = std::uint8_t(platform::ParseNumberText(QStringView(text).mid(2)));
    if (plus)
        return {step == 1 ? SeedMode::PlusOne : SeedMode::PlusK, step};
    return {step == 1 ? SeedMode::MinusOne : SeedMode::MinusK, step};
}

QString SeedConfigText(const SeedConfig& seed) {
    switch (seed.mode) {
    case SeedMode::MinusOne:
        return QStringLiteral("N-1");
    case SeedMode::MinusK:
        return QStringLiteral("N-%1").arg(seed.step);
    case SeedMode::PlusOne:
        return QStringLiteral("N+1");
    case SeedMode::PlusK:
        // PlusK leaves the switch for the shared return below.
        break;
    }
    return QStringLiteral("N+%1").arg(seed.step);
}

std::optional<QString> SeedExpression(bool plus, const QString& fieldText) {
    const int step = platform::ReadDecimalPrefix(fieldText);
    // The field's digits are checked against a step byte's range before any text is made.
    if (step < 0 || step > 255)
        return std::nullopt;
    return (plus ? QStringLiteral("N+%1") : QStringLiteral("N-%1")).arg(step);
}
