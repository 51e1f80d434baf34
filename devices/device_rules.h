#pragma once
// The few rules that belong to two of our devices rather than to their
// description files, in one place: which devices they are and which
// parameter numbers and image bytes they concern. Everything else about a
// device comes from its file.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace device_rules {

inline constexpr QLatin1StringView kTQ3307{"TQ3307"};
inline constexpr QLatin1StringView kTQ8808{"TQ8808"};

// Device names compare without regard to case, as the device folder's files do.
bool IsDevice(const QString& deviceName, QLatin1StringView device);

// The first editions (description file version 1.0 and older) of TQ3307 and
// TQ8808: the device list hides them, and their projects hold values that
// are brought up to date through a register image when opened.
bool IsFirstEdition(const QString& deviceName, std::uint16_t version);

// TQ8808 carries a 16-bit value from its "Table" section at bytes 12 and 13
// of the image: the row chosen by the list at parameter number 36, the
// column by the list at 37, present once parameter 39 exists.
bool HasTableValue(const QString& deviceName);
inline constexpr int kTableRowParam = 36;
inline constexpr int kTableColumnParam = 37;
inline constexpr int kTableTriggerParam = 39;
inline constexpr std::size_t kTableValueOffset = 12;

// TQ8808's entries 77 to 79 hold long hexadecimal words and get a wider window.
bool HasWideEntry(const QString& deviceName, int number);

}  // namespace device_rules
