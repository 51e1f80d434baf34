#pragma once
// A device description file of any size for measurements: a repeating mix of
// the four kinds, each reading parameters before it, so both evaluation
// orders and the refresh of dependents have real work to do.

#include <QByteArray>

#include <algorithm>

inline QByteArray SyntheticDevice(int count) {
    const int imageLength = (count + 1) / 2 + 1;
    QByteArray text = "[version]\nv=1.0\n[Driver]\n4=2," + QByteArray::number(imageLength, 16) + "\n";
    auto number = [](int n) { return QByteArray::number(std::max(n, 0)); };
    for (int i = 0; i < count; ++i) {
        const QByteArray n = number(i);
        text += "[P" + n + "]\n";
        text += "Addr=" + QByteArray::number(i / 2, 16) + "\nBitMask=" + (i % 2 ? "F0" : "0F") + "\n";
        text += "Name_in_List=N" + n + "\nName_in_Setting=Setting " + n + "\nUnit=u\n";
        switch (i % 4) {
        case 0:  // entry, checked against the text two before it
            text += "Display=1\nDisplayType=1\nFormat=99999\nDefault=5\nResult=Value(" + n + ")\n";
            text += "Check0=[Value(" + number(i - 2) + ")>=0],[Value(" + n + ")<100000],S_Err19\n";
            break;
        case 1:  // list whose second entry reads the entry before it
            text += "Display=1\nDisplayType=0\nResult=Index(" + n + ")\nItem0=[%d],[0,1,8]\n";
            text += "Item1=[Value(" + number(i - 1) + ")+100]";
            text += i >= 4 ? ",,,[Index(" + number(i - 4) + ")>=0]\n" : "\n";
            break;
        case 2:  // text from the entry and the list before it
            text += "Display=1\nDisplayType=3\nResult=Value(" + n + ")\nTextExpr=Value(" + number(i - 2) + ")+Value(" +
                    number(i - 1) + ")\n";
            break;
        default:  // hidden, reusing the entry's formula
            text += "Display=0\nResult=Result(" + number(i - 3) + ")+1\n";
            break;
        }
    }
    return text;
}
