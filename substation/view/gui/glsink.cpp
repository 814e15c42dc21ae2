/*
 * Passes drawing calls straight to immediate-mode OpenGL and compiles the glyph lists that text is
 * drawn with. State saved through the sink goes on one stack of values, so saves and restores have
 * to nest. createOutlineFont records 256 lists with the GLU tessellator. A caller then sets the
 * font's first list with listBase and sends byte strings to callLists, and each glyph list moves
 * the matrix on by its own width. Everything here acts on the current context.
 */
#include "substation/view/gui/glsink.h"

#include "platform/text/codepage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>

#include <GL/gl.h>
#include <GL/glu.h>

#include <string>

namespace pelta::substation {

namespace {

GLenum mode(Primitive kind) {
    switch (kind) {
    case Primitive::Lines:
        return GL_LINES;
    case Primitive::LineStrip:
        return GL_LINE_STRIP;
    case Primitive::Triangles:
        return GL_TRIANGLES;
    case Primitive::TriangleFan:
        return GL_TRIANGLE_FAN;
    case Primitive::Quads:
        return GL_QUADS;
    case Primitive::QuadStrip:
        return GL_QUAD_STRIP;
    case Primitive::Polygon:
        return GL_POLYGON;
    }
    // Reached by a value that none of the cases names.
    return GL_POINTS;
}

} // namespace

void GlSink::pushMatrix() {
    glPushMatrix();
}

void GlSink::popMatrix() {
    glPopMatrix();
}

void GlSink::multMatrix(const double m[16]) {
    glMultMatrixd(m);
}

void GlSink::translate(double x, double y, double z) {
    glTranslated(x, y, z);
}

void GlSink::rotate(double degrees, double x, double y, double z) {
    glRotated(degrees, x, y, z);
}

void GlSink::scale(double x, double y, double z) {
    glScaled(x, y, z);
}

// Pushes one entry for each call, whatever the state, so that restoreState can pop one in step.
// The entry doesn't record which state it holds: restores must name the same states in reverse
// order.
void GlSink::saveState(SavedState state) {
    std::array<float, 4> value{};
    switch (state) {
    case SavedState::Colour:
        glGetFloatv(GL_CURRENT_COLOR, value.data());
        break;
    case SavedState::LineWidth:
        glGetFloatv(GL_LINE_WIDTH, value.data());
        break;
    case SavedState::Ambient:
        glGetFloatv(GL_LIGHT_MODEL_AMBIENT, value.data());
        break;
    case SavedState::ListBase:
        // The list base is kept on OpenGL's own attribute stack; the entry pushed below stays zero
        // and only keeps the count even.
        glPushAttrib(GL_LIST_BIT);
        break;
    }
    saved_.push_back(value);
}

void GlSink::restoreState(SavedState state) {
    // Leaving before the switch also keeps an unmatched ListBase restore from popping OpenGL's
    // attribute stack.
    if (saved_.empty())
        return;
    const auto value = saved_.back();
    saved_.pop_back();
    switch (state) {
    case SavedState::Colour:
        glColor4fv(value.data());
        break;
    case SavedState::LineWidth:
        glLineWidth(value[0]);
        break;
    case SavedState::Ambient:
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, value.data());
        break;
    case SavedState::ListBase:
        glPopAttrib();
        break;
    }
}

void GlSink::colour(Rgb c) {
    glColor3ub(c.r, c.g, c.b);
}

void GlSink::colour(double r, double g, double b) {
    glColor3d(r, g, b);
}

void GlSink::normal(double x, double y, double z) {
    glNormal3d(x, y, z);
}

void GlSink::lineWidth(double width) {
    glLineWidth(static_cast<GLfloat>(width));
}

void GlSink::ambientLight(double r, double g, double b, double a) {
    const GLfloat v[4] = {GLfloat(r), GLfloat(g), GLfloat(b), GLfloat(a)};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, v);
}

// Until end(), OpenGL accepts little besides vertices, colours and normals; matrix and line width
// calls must come before.
void GlSink::begin(Primitive kind) {
    glBegin(mode(kind));
}

void GlSink::vertex(double x, double y, double z) {
    glVertex3d(x, y, z);
}

void GlSink::end() {
    glEnd();
}

// The axis runs along z from 0 to height, with radius base at z = 0 and top at the far end, so
// callers place it with the matrix.
void GlSink::cylinder(double base, double top, double height, int slices, int stacks) {
    GLUquadric* q = gluNewQuadric();
    gluQuadricDrawStyle(q, GLU_FILL);
    gluCylinder(q, base, top, height, slices, stacks);
    gluDeleteQuadric(q);
}

void GlSink::disk(double inner, double outer, int slices, int loops) {
    GLUquadric* q = gluNewQuadric();
    gluQuadricDrawStyle(q, GLU_FILL);
    gluDisk(q, inner, outer, slices, loops);
    gluDeleteQuadric(q);
}

void GlSink::listBase(unsigned base) {
    glListBase(base);
}

// Each byte is an unsigned offset from the list base: 0xCD calls base + 205. Read as signed, the
// upper half of the code page would land below the base. The length comes from the view, so no
// terminator is needed.
void GlSink::callLists(std::string_view bytes) {
    glCallLists(static_cast<GLsizei>(bytes.size()), GL_UNSIGNED_BYTE, bytes.data());
}

namespace {

// The tessellator's callbacks issue the triangles straight into the list.
void GLAPIENTRY tessBegin(GLenum type) {
    glBegin(type);
}
void GLAPIENTRY tessVertex(void* data) {
    // The pointer is one given to gluTessVertex or one that tessCombine returned; both point at
    // three doubles in the glyph's points.
    glVertex3dv(static_cast<const GLdouble*>(data));
}
void GLAPIENTRY tessEnd() {
    glEnd();
}
void GLAPIENTRY tessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* store) {
    // Runs where contours cross and a new vertex is needed. The store is the vector passed to
    // gluTessBeginPolygon.
    auto* points = static_cast<std::vector<std::array<GLdouble, 3>>*>(store);
    // The store is reserved large enough that the earlier pointers stay valid.
    if (points->size() == points->capacity()) {
        *out = nullptr;
        return;
    }
    points->push_back({coords[0], coords[1], coords[2]});
    *out = points->back().data();
}

} // namespace

void createOutlineFont(OutlineFont& font, const QFont& face, int lfHeight, Rgb colour) {
    // Outlines at a large pixel size, scaled down to units of the font height.
    constexpr double kPixels = 256;
    QFont outlineFace(face);
    outlineFace.setPixelSize(int(kPixels));
    const QFontMetricsF metrics(outlineFace);
    // Turns pixels into font heights: with a height of 300 pixels, a point 150 pixels up becomes
    // 0.5.
    const double unit = 1.0 / metrics.height();

    // The lists must be consecutive, since a glyph is found by adding its byte to the first.
    font.listBase = glGenLists(256);
    GLUtesselator* tess = gluNewTess();
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<void(GLAPIENTRY*)()>(tessBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<void(GLAPIENTRY*)()>(tessVertex));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<void(GLAPIENTRY*)()>(tessEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(tessCombine));
    // Overlapping strokes wound the same way stay filled, while inner contours wound the other way
    // still cut holes.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0, 0, 1);

    for (int b = 0; b < 256; ++b) {
        const char32_t c = text::decodeByte(text::CodePage::Cp1251, static_cast<unsigned char>(b));
        // Control codes get an empty string, hence no outline and no advance, but their list is
        // still compiled.
        const QString glyph = c < 0x20 ? QString() : QString::fromUcs4(&c, 1);
        QPainterPath path;
        path.addText(0, 0, outlineFace, glyph);
        const double advance = glyph.isEmpty() ? 0 : metrics.horizontalAdvance(glyph) * unit;
        const QRectF box = path.boundingRect();
        // Qt's y runs down, so the top of a glyph is negative; negated, it is the height above the
        // baseline.
        font.metrics[b] = {advance, path.isEmpty() ? 0 : -box.top() * unit};

        std::vector<std::array<GLdouble, 3>> points;
        for (const QPolygonF& polygon : path.toSubpathPolygons())
            for (const QPointF& p : polygon)
                points.push_back({p.x() * unit, -p.y() * unit, 0});
        // Has to come before the first pointer is handed out, because growing the vector later
        // would move the points.
        points.reserve(points.size() + 1024);

        // The tessellator's callbacks are recorded in this list, not drawn. Coordinates are copied
        // while compiling, so the points may go after each glyph.
        glNewList(font.listBase + b, GL_COMPILE);
        glNormal3d(0, 0, 1);
        if (!points.empty()) {
            gluTessBeginPolygon(tess, &points);
            // Counts on across contours, so this walk must visit the polygons in the order that
            // filled the points.
            std::size_t next = 0;
            for (const QPolygonF& polygon : path.toSubpathPolygons()) {
                gluTessBeginContour(tess);
                for (int i = 0; i < polygon.size(); ++i, ++next)
                    gluTessVertex(tess, points[next].data(), points[next].data());
                gluTessEndContour(tess);
            }
            gluTessEndPolygon(tess);
        }
        // Moves the origin to the next glyph; the shift stays after the text unless the caller
        // restores the matrix.
        glTranslated(advance, 0, 0);
        glEndList();
    }
    gluDeleteTess(tess);
    font.lfHeight = lfHeight;
    // An lfHeight of -12 gives 2.4.
    font.scaleX = font.scaleY = -lfHeight * 0.2;
    font.scaleZ = 0;
    font.colour = colour;
}

void deleteOutlineFont(OutlineFont& font) {
    if (font.listBase != 0)
        glDeleteLists(font.listBase, 256);
    // Makes a second call do nothing.
    font.listBase = 0;
}

} // namespace pelta::substation
