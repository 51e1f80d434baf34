#pragma once
// The value of one evaluated formula, copied out of the engine's result
// record so that nothing of it points into the engine's memory once the
// engine has been cleared.

#include <QString>

#include <cstdint>

struct ExprValue {
    enum Type { Integer = 0, Real = 1, String = 2 };
    Type type = Integer;
    std::int64_t integer = 0;
    double real = 0.0;
    QString string;
    // After an inversion: what the solved parameter stood for.
    enum Unknown { Index = 0, Value = 1, ItemData = 2 };
    int unknown = Value;

    bool IsString() const { return type == String; }
    bool IsReal() const { return type == Real; }
    // Non-zero integer, or real other than 0.0; a string is never true.
    bool IsTrue() const { return type == Integer ? integer != 0 : type == Real && real != 0.0; }
};
