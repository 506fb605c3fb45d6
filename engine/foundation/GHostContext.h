#pragma once

// The object through which a host names a printer to its platform services
// (printer data, temporary directory, output channels). Each host derives its
// own; the engine only passes it along.
class GHostContext {
public:
    virtual ~GHostContext() = default;
};
