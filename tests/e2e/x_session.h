/*
 * Starts a virtual X screen and watches a program on it through Xlib, as a second client beside
 * that program. Xserver owns both the process and the connection, and start() has to succeed
 * before its name and display are of use. The free functions share that connection: findNamed()
 * walks the window tree from a given root, and the window it returns is what the others inspect,
 * copy or close. A picture from grab() can then be passed to distinctColours() to tell whether
 * anything was painted.
 */
#pragma once

// A private Xvfb and what the end-to-end tests of the executable ask of it: find a window by its
// title, read its state and picture, close it.

#include <QImage>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lumora::test {

// A private Xvfb; its display number comes back on stdout.
class Xserver
{
public:
    ~Xserver()
    {
        // The connection is closed before the server is stopped; Xlib ends the whole process by
        // default when it finds its connection broken.
        if (m_display)
            XCloseDisplay(m_display);
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    bool start()
    {
        m_process.setProgram(QStringLiteral("Xvfb"));
        // With -displayfd the server picks a free display number itself and writes it to
        // descriptor 1, so parallel runs do not collide.
        m_process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp")});
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        QByteArray out;
        // Waits up to about 10 seconds, 100 × 100 ms. The newline marks the number as complete: a
        // first read of "1" could be the beginning of "12".
        for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
        }
        if (!out.contains('\n'))
            return false;
        m_name = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        m_display = XOpenDisplay(m_name.toLatin1().constData());
        return m_display != nullptr;
    }
    QString name() const { return m_name; }
    Display *display() const { return m_display; }

private:
    QProcess m_process;
    QString m_name;
    Display *m_display = nullptr;
};

// Depth first, the window itself before its children, and the title must match exactly. Returns 0
// when nothing matches or the tree cannot be read.
inline Window findNamed(Display *d, Window w, const char *title)
{
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = findNamed(d, children[i], title);
    if (children)
        XFree(children);
    return found;
}

inline QStringList netWmState(Display *d, Window w)
{
    QStringList out;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    // Reads at most 64 atoms, as the length counts 32-bit units. A window without the property
    // gives an empty list.
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data)
            == Success
        && data) {
        // Xlib returns items of format 32 as an array of longs, whatever the size of a long, so
        // the data can be read as Atoms directly.
        auto *atoms = reinterpret_cast<Atom *>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char *name = XGetAtomName(d, atoms[i]);
            out << QString::fromLatin1(name);
            XFree(name);
        }
        XFree(data);
    }
    return out;
}

inline bool isViewable(Display *d, Window w)
{
    XWindowAttributes attributes;
    // IsViewable also requires every ancestor to be mapped, not just the window itself.
    return XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable;
}

inline QImage grab(Display *d, Window w)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a))
        return {};
    XImage *image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage out(a.width, a.height, QImage::Format_RGB32);
    // XGetPixel deals with the byte order and padding of the X image. The top byte is set because
    // Format_RGB32 expects 0xFF there.
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            out.setPixel(x, y, XGetPixel(image, x, y) | 0xFF000000u);
    XDestroyImage(image);
    return out;
}

inline void closeWindow(Display *d, Window w)
{
    XEvent event{};
    // The message a window manager sends when the user closes a window: the program gets a close
    // request and can shut down in its own way.
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &event);
    // Xlib buffers requests; without the flush the message could stay here while the caller waits
    // for the program to end.
    XFlush(d);
}

// The colour of most pixels: tells a painted window from an empty one.
inline int distinctColours(const QImage &image)
{
    // Looks at every seventh pixel in both directions: 229 × 143 = 32,747 samples for a 1600 ×
    // 1000 picture. An empty image gives 0.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

} // namespace lumora::test
