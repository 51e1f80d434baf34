#pragma once
// How a seed advances from one chip to the next: up or down by one, or by a
// step k of one byte. The Expression field of the User Specified Data dialog
// shows it as text ("N+1", "N-3"), the seed expression dialog makes that
// text, and the record stores it as a mode code and a step byte.

#include <QString>

#include <cstdint>
#include <optional>

enum class SeedMode : std::uint8_t { MinusOne = 0, MinusK = 1, PlusOne = 2, PlusK = 3 };

struct SeedConfig {
    SeedMode mode = SeedMode::MinusOne;
    std::uint8_t step = 1;  // k; 1 for the two modes by one
    bool operator==(const SeedConfig&) const = default;
};

// "N+" or "N-" and then k, read as the device files' numbers are (so "N+0x10"
// steps by 16); a second character other than "+" counts as "N-". A step of
// 1 is the mode by one.
SeedConfig ReadSeedConfig(const QString& text);
// "N-1", "N-%d", "N+1" or "N+%d" with the step in place of %d.
QString SeedConfigText(const SeedConfig& seed);

// The message and caption of a step outside 0..255. The caption is no
// language key: it reads the same in every language.
inline const QString kSeedStepRangeKey = QStringLiteral("Please fill in the integer between 0 and 255");
inline const QString kSeedStepRangeCaption = QStringLiteral("Input Error");

// What the seed expression dialog makes of its "N+" or "N-" number field:
// the field read as a signed integer (no number reads 0), then "N+%d" or
// "N-%d"; nothing when the number lies outside 0..255.
std::optional<QString> SeedExpression(bool plus, const QString& fieldText);
