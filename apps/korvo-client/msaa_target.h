// The scene's anti-aliasing: the game's setting (0 off, else the sample count) draws the
// 3D scene into a multisampled framebuffer, resolved into a plain one of the same formats
// and copied from there into the window before the widgets go on top (a multisampled
// buffer resolves only into one of its own formats, which the window's need not be). The
// buffers are made again only when the size or the count changes.
#pragma once

#include <epoxy/gl.h>

namespace client {

class MsaaTarget {
  public:
    MsaaTarget() = default;
    ~MsaaTarget();
    MsaaTarget(const MsaaTarget&) = delete;
    MsaaTarget& operator=(const MsaaTarget&) = delete;

    // Binds where the scene is drawn: the multisampled buffers for `samples` of 2 or more
    // (clamped to what the driver offers), else the window. Clears colour and depth.
    void begin(int width, int height, int samples);
    // Resolves the scene and copies its colour into the window, which is bound again.
    void resolve();
    // The sample count in use now (0: the window directly).
    int samples() const { return active_ ? samples_ : 0; }
    // The framebuffer whose depth holds the last scene drawn (0: the window's).
    GLuint depthSource() const { return active_ ? resolved_.fbo : 0; }

  private:
    struct Target {
        GLuint fbo = 0, colour = 0, depth = 0;
    };
    bool make(Target& t, int samples);
    static void release(Target& t);
    void build();

    Target multi_, resolved_;
    int width_ = 0, height_ = 0, samples_ = 0;
    bool active_ = false;
    bool reported_ = false;
};

}  // namespace client
