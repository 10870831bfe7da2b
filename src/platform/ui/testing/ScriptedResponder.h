#pragma once
// GoogleTest adapter of the scripted responder; only test code includes it.
//
//   orbi::ui::TestResponder ui;            // installed until the end of the scope
//   ui.expectMessage("Datensatz löschen", "Sind Sie sicher, ...", orbi::ui::id::NO);
//   window.DS_DELETE();
//
// An interaction nobody scripted fails the running test with its title and text; a scripted one
// that never happened fails it when the responder goes out of scope.
#include "platform/ui/scriptedresponder.h"

#include <gtest/gtest.h>

namespace orbi::ui {

class TestResponder : public ScriptedResponder {
public:
    explicit TestResponder(bool failOnPending = true) : m_failOnPending(failOnPending)
    {
        setFailureHook([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
        install();
    }
    ~TestResponder() override
    {
        uninstall();
        if (m_failOnPending && !pending().isEmpty())
            ADD_FAILURE() << "scripted interactions that never happened: " << pendingDescription().toStdString();
    }
    TestResponder(const TestResponder&) = delete;
    TestResponder& operator=(const TestResponder&) = delete;

    void setFailOnPending(bool on) { m_failOnPending = on; }

private:
    bool m_failOnPending;
};

} // namespace orbi::ui
