// The program's small base of heap objects that are deleted through a base pointer: panel
// items, the GPS control object and the message box.
#pragma once

#include <cstdint>

class CZuObjectBase {
public:
    CZuObjectBase() = default;
    CZuObjectBase(const CZuObjectBase&) = delete;
    CZuObjectBase& operator=(const CZuObjectBase&) = delete;
    virtual ~CZuObjectBase() = default;

protected:
    std::int32_t m_nBaseWord = 0;
};
