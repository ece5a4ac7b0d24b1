/*
 * Keeps a process-wide list of open frames in creation order and applies the installed decorator
 * to each new frame. Frames delete themselves on close and leave the list in their destructor.
 */
#include "Frame.h"

namespace {
QList<Frame*>& openFrames() {
    static QList<Frame*> list;
    return list;
}
std::function<void(Frame*)>& decorator() {
    static std::function<void(Frame*)> d;
    return d;
}
} // namespace

Frame::Frame(QWidget* parent)
    : QMainWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    openFrames().append(this);
    if (decorator())
        decorator()(this);
}

Frame::~Frame() {
    openFrames().removeAll(this);
}

QList<Frame*> Frame::frames() {
    return openFrames();
}

void Frame::setDecorator(std::function<void(Frame*)> d) {
    decorator() = std::move(d);
}
