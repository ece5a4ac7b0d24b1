#pragma once

#include "CommandTable.h"

#include <QString>

class QAction;
class QWidget;

// Something that can perform commands (CommandTable.h). Menu items send
// their command along a chain of responders: the focused text widget, the
// responders attached to it or its ancestors (innermost first), then the
// application's responder.
class Responder {
public:
    virtual ~Responder() = default;
    // Whether this responder implements the command at all.
    virtual bool respondsTo(CommandId command) const = 0;
    // Whether the command can run now; called only when respondsTo is true.
    // It may also bring `item` (the menu item) up to date.
    virtual bool validate(CommandId command, QAction* item) const;
    virtual void perform(CommandId command, QAction* sender) = 0;

    // The same by a command's stable name ("bold", "saveDocument:"; a
    // text-finder command by "performTextFinderAction:" and the tag in the
    // sender's data). Nobody answers a name that is no command's.
    bool respondsToNamed(const QString& name) const;
    bool validateNamed(const QString& name, QAction* item) const;
    void performNamed(const QString& name, QAction* sender);
};

namespace ResponderChain {
// Attaches `responder` to `widget` for as long as the widget lives.
void attach(QWidget* widget, Responder* responder);
void detach(QWidget* widget);
Responder* attached(QWidget* widget);

void setApplicationResponder(Responder* responder);
Responder* applicationResponder();

// The first responder of the chain that implements `command`, or nullptr.
Responder* target(CommandId command);
// Sends `command` to its target; false when nobody implements it or it is
// not valid now.
bool send(CommandId command, QAction* sender = nullptr);
// Whether a target exists and validates the command now.
bool canPerform(CommandId command, QAction* item = nullptr);

// The same by a command's stable name (Responder's).
Responder* target(const QString& name);
bool send(const QString& name, QAction* sender = nullptr);
bool canPerform(const QString& name, QAction* item = nullptr);

// The standard editing commands of text widgets.
Responder* textResponderFor(QWidget* widget);
} // namespace ResponderChain
