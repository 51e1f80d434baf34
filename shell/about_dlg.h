#pragma once

#include <QDialog>

#include <optional>

inline constexpr const char* kSoftwareVersion = "1.65.2";

// The About box; the firmware line appears only when the writer's firmware
// version could be read.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(std::optional<quint16> firmwareVersion, QWidget* parent);
};
