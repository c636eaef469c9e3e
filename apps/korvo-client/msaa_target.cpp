// Multisampled scene drawing, resolved and copied into the window.
#include "apps/korvo-client/msaa_target.h"

#include <algorithm>
#include <cstdio>

namespace client {

MsaaTarget::~MsaaTarget() {
    release(multi_);
    release(resolved_);
}

// Zeroing the struct after the deletes makes a second call do nothing, and leaves fbo at 0, which
// begin() reads as "not made".
void MsaaTarget::release(Target& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.colour) glDeleteRenderbuffers(1, &t.colour);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    t = {};
}

// Takes its size from width_ and height_, so those must be set first. With samples 0 the storage
// is plain, which lets one function make both targets in identical formats. On false the objects
// still exist and build() releases them.
bool MsaaTarget::make(Target& t, int samples) {
    glGenFramebuffers(1, &t.fbo);
    glGenRenderbuffers(1, &t.colour);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width_, height_);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width_,
                                     height_);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

void MsaaTarget::build() {
    release(multi_);
    release(resolved_);
    // Both targets or neither: a failure of either releases both, so begin() need test multi_.fbo
    // alone.
    if (make(multi_, samples_) && make(resolved_, 0)) {
        std::fprintf(stderr, "korvo-client: the scene is drawn with %dx anti-aliasing\n", samples_);
        return;
    }
    std::fprintf(stderr,
                 "korvo-client: %dx anti-aliasing is not available here; drawn without it\n",
                 samples_);
    release(multi_);
    release(resolved_);
}

void MsaaTarget::begin(int width, int height, int samples) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    // A request for 8 where the driver offers 4 becomes 4. Below 2, or with an empty window, the
    // buffers are dropped and the count becomes 0, so the next usable request differs from
    // samples_ and builds again.
    samples = std::min(samples, static_cast<int>(most));
    if (samples < 2 || width <= 0 || height <= 0) {
        release(multi_);
        release(resolved_);
        samples = 0;
    }
    // Compared before the members are overwritten below; build() reads the new values from them.
    if (samples != 0 && (width != width_ || height != height_ || samples != samples_)) {
        width_ = width;
        height_ = height;
        samples_ = samples;
        build();  // on failure nothing is made until the size or the count changes
    }
    width_ = width;
    height_ = height;
    samples_ = samples;
    active_ = multi_.fbo != 0;
    glBindFramebuffer(GL_FRAMEBUFFER, active_ ? multi_.fbo : 0);
    glViewport(0, 0, width, height);
    glClearColor(0.52f, 0.66f, 0.82f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void MsaaTarget::resolve() {
    if (!active_) return;
    // A multisampled blit needs equal rectangles, and a depth blit needs GL_NEAREST. Depth is
    // resolved as well because depthSource() hands out this framebuffer.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, multi_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved_.fbo);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_,
                      GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // glGetError runs on every call, which takes the error off GL's record even when the message
    // has already been printed once.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR && !reported_) {
        std::fprintf(stderr,
                     "korvo-client: resolving the anti-aliased scene failed (GL error 0x%x)\n",
                     error);
        reported_ = true;
    }
}

}  // namespace client
