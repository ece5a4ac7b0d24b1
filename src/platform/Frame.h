#pragma once

#include <QList>
#include <QMainWindow>

#include <functional>

// A top-level window of the program. Every frame gets the application's menu
// bar through the decorator installed at start-up.
class Frame : public QMainWindow {
    Q_OBJECT
public:
    explicit Frame(QWidget* parent = nullptr);
    ~Frame() override;

    // Open frames, oldest first.
    static QList<Frame*> frames();
    // Called for every new frame (the menu bar is installed this way).
    static void setDecorator(std::function<void(Frame*)> decorator);
};
