#pragma once

#include <QVariantMap>
#include <cstdint>

// Assertions that keep the display from sleeping while idle.
class PowerAssertions
{
public:
    virtual ~PowerAssertions() = default;
    // Properties: "AssertType", "AssertName", optionally "TimeoutSeconds".
    // 0 means the assertion holds and id is filled in; anything else means
    // none was created.
    virtual int createAssertion(const QVariantMap &properties, uint32_t &id) = 0;
    virtual void releaseAssertion(uint32_t id) = 0;
};
