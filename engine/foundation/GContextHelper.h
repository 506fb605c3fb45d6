#pragma once

// What the platform services keep beside one job context (the rendering
// host keeps its font registry here). The context owns it.
class GContextHelper {
public:
    virtual ~GContextHelper() = default;
    // Forgets what belongs to the last job; the context is about to be
    // cached for a later one.
    virtual void dropJobData() { }
};
