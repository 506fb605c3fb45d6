#pragma once

// The key by which the driver server recognises a printer's driver object.
class GServerKey {
public:
    virtual ~GServerKey() = default;
    virtual int matches(const GServerKey& /*other*/) const { return 0; }
    virtual int sameDriver(const GServerKey& other) const = 0;
};
