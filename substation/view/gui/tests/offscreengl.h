#pragma once
// A compatibility-profile OpenGL context current on an offscreen surface,
// drawing into a framebuffer object, for the tests that grab pictures.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <GL/gl.h>

#include <memory>

namespace pelta::substation::testing {

class OffscreenGl {
public:
    // The application object the contexts need, made once.
    static void ensureApplication() {
        static int argc = 1;
        static char name[] = "substation_gl_tests";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance())
            new QGuiApplication(argc, argv);
    }

    // Makes the context current and binds a framebuffer of width x height.
    bool create(int width, int height) {
        QSurfaceFormat format;
        format.setVersion(2, 1);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(24);
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(format);
        if (!context_->create())
            return false;
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(context_->format());
        surface_->create();
        if (!context_->makeCurrent(surface_.get()))
            return false;
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(width, height,
                                                          QOpenGLFramebufferObject::CombinedDepthStencil);
        return fbo_->bind();
    }

    // Clears to `background` and sets a scheme-like scene: the world from
    // (0, 0) to (worldWidth, worldHeight) with x right, y up and z towards
    // the viewer, depth test, one directional light and colour material.
    static void prepareScene(int width, int height, double worldWidth, double worldHeight, float background) {
        glViewport(0, 0, width, height);
        glClearColor(background, background, background, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, worldWidth, 0, worldHeight, -50, 50);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_COLOR_MATERIAL);
        glEnable(GL_NORMALIZE);
        glShadeModel(GL_SMOOTH);
        const GLfloat light[4] = {0.3f, 0.5f, 1, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, light);
    }

    void release() {
        fbo_.reset();
        if (context_)
            context_->doneCurrent();
    }

    // The picture so far, also saved as `file` under `folder`.
    QImage grab(const QString& folder, const QString& file) const {
        const QImage image = fbo_->toImage();
        QDir().mkpath(folder);
        image.save(folder + "/" + file);
        return image;
    }

private:
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

} // namespace pelta::substation::testing
