#pragma once
// Records every Tapwire call the link makes on its way to the real library,
// so a test can see the pieces, packets and the absence of traffic, and
// fails one of them on request.

#include "writer/writer_link.h"

#include <QByteArray>

#include <vector>

struct SpiedCall {
    char kind;         // 'C' command, 'A' reply, 'W' write, 'R' read
    QByteArray bytes;  // what went out ('C', 'W') or how many bytes were asked for ('A', 'R')
};

// The calls of the staged libTapwire.so with the four exchanges recorded.
TapwireCalls SpiedTapwireCalls();
std::vector<SpiedCall>& SpiedCalls();
// From now on the nth call of this kind (counting from 1) is recorded but
// fails without reaching the device; kind 0 lets every call through again.
void FailSpiedCall(char kind, int nth);
// The sizes of the pieces written, in order.
std::vector<int> WrittenPieces();
