#pragma once

#include <QString>

class QAction;
class QWidget;

// Something that can perform named commands ("bold", "saveDocument:").
// Menu items send their command along a chain of responders: the focused
// text widget, the responders attached to it or its ancestors (innermost
// first), then the application's responder.
class Responder {
public:
    virtual ~Responder() = default;
    // Whether this responder implements the command at all.
    virtual bool respondsTo(const QString& action) const = 0;
    // Whether the command can run now; called only when respondsTo is true.
    virtual bool validate(const QString& action, QAction* item) const;
    virtual void perform(const QString& action, QAction* sender) = 0;
};

namespace ResponderChain {
// Attaches `responder` to `widget` for as long as the widget lives.
void attach(QWidget* widget, Responder* responder);
void detach(QWidget* widget);
Responder* attached(QWidget* widget);

void setApplicationResponder(Responder* responder);
Responder* applicationResponder();

// The first responder of the chain that implements `action`, or nullptr.
Responder* target(const QString& action);
// Sends `action` to its target; false when nobody implements it or it is not
// valid now.
bool send(const QString& action, QAction* sender = nullptr);
// Whether a target exists and validates the command now.
bool canPerform(const QString& action, QAction* item = nullptr);

// The standard editing commands of text widgets.
Responder* textResponderFor(QWidget* widget);
} // namespace ResponderChain
