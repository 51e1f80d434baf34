/*
 * Turns a register image into assembler text and writes it through QSaveFile.
 */
#include "params/asm_export.h"

#include <QSaveFile>

QByteArray AsmTable(const QString& device, const QByteArray& image) {
    QByteArray text = device.toUtf8() + "_ParamTab:\r\n";
    for (char byte : image)
        text += "\tDW " + QByteArray::number(std::uint8_t(byte), 16).rightJustified(3, '0') + "h\r\n";
    return text;
}

bool WriteAsmTable(const QString& path, const QString& device, const QByteArray& image) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = AsmTable(device, image);
    return file.write(text) == text.size() && file.commit();
}
