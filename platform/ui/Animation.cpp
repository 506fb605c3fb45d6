// The animation control ("SysAnimate32"): nothing moves on a headless screen,
// so the control checks the clip it is given, keeps which one it shows and
// whether it plays, and tells the journal ("animation") what it was asked.
#include "platform/ui/WindowModel.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"

#include <cstring>

namespace kv::ui {
namespace {

constexpr const char* kClipType = "AVI";
// A RIFF "AVI " file starts with its header list: "LIST", size, "hdrl",
// "avih", size, then the main header, whose fifth 32-bit field is the count
// of frames.
constexpr size_t kFramesAt = 48;

std::string clipName(LPCSTR name)
{
    return IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : std::string(name);
}

// The frames of the clip, 0 when the data is no AVI file.
uint32_t clipFrames(const uint8_t* data, size_t size)
{
    if (!data || size < kFramesAt + 4 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "AVI ", 4) != 0 ||
        std::memcmp(data + 12, "LIST", 4) != 0 || std::memcmp(data + 20, "hdrl", 4) != 0 ||
        std::memcmp(data + 24, "avih", 4) != 0)
        return 0;
    return kv::platform::LoadLittleEndian32(data + kFramesAt);
}

HMODULE controlModule(HWND hwnd)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hwnd);
    return w ? static_cast<HMODULE>(w->instance) : nullptr;
}

void setClip(HWND hwnd, const std::string& clip, uint32_t frames, bool playing)
{
    std::lock_guard guard(modelLock());
    if (Window* w = find(hwnd)) {
        w->control.clip = clip;
        w->control.clipFrames = frames;
        w->control.playing = playing;
    }
}

LRESULT openClip(HWND hwnd, WPARAM module, LPCSTR name)
{
    if (!name) {
        setClip(hwnd, {}, 0, false);
        journal("animation", "close");
        return TRUE;
    }
    auto source = module ? reinterpret_cast<HMODULE>(module) : controlModule(hwnd);
    std::string what = (source ? kv::platform::moduleFilePath(source).filename().string() : std::string("no module")) +
        " " + clipName(name);
    HRSRC found = source ? FindResourceA(source, name, kClipType) : nullptr;
    uint32_t frames = found ? clipFrames(static_cast<const uint8_t*>(LockResource(LoadResource(source, found))),
                                  SizeofResource(source, found))
                            : 0;
    if (frames == 0) {
        setClip(hwnd, {}, 0, false);
        journal("animation", "cannot open " + what);
        return FALSE;
    }
    bool autoplay = GetWindowLongA(hwnd, GWL_STYLE) & ACS_AUTOPLAY;
    setClip(hwnd, clipName(name), frames, autoplay);
    journal("animation",
        "open " + what + ", " + std::to_string(frames) + " frames" + (autoplay ? ", playing" : std::string()));
    return TRUE;
}

// Plays or stops the clip it holds; FALSE without one.
LRESULT setPlaying(HWND hwnd, bool playing)
{
    std::string clip;
    {
        std::lock_guard guard(modelLock());
        Window* w = find(hwnd);
        if (!w || w->control.clip.empty()) return FALSE;
        w->control.playing = playing;
        clip = w->control.clip;
    }
    journal("animation", (playing ? "play " : "stop ") + clip);
    return TRUE;
}

}  // namespace

LRESULT animationProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case ACM_OPENA:
        return openClip(hwnd, wParam, reinterpret_cast<LPCSTR>(lParam));
    case ACM_PLAY:
        return setPlaying(hwnd, true);
    case ACM_STOP:
        return setPlaying(hwnd, false);
    case ACM_ISPLAYING: {
        std::lock_guard guard(modelLock());
        Window* w = find(hwnd);
        return w && w->control.playing;
    }
    default:
        return defWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace kv::ui
