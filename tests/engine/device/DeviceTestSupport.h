#pragma once
#include "engine/commands/GCommand.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/device/GPeripheral.h"
#include "engine/foundation/ClassIDs.h"

#include <string>
#include <vector>

namespace kv::test {

// A command of any class the chain tells apart, dispatching to the hook of
// that class.
class TestCommand : public GCommand {
public:
    explicit TestCommand(RWClassID id, MPersistentObject* state = nullptr) : GCommand(state, 0), m_id(id) { }

    // The new object keeps the class ID but not the state, which falls back to null.
    TestCommand* newSpecies() const override { return new TestCommand(m_id); }
    TestCommand* copy() const override { return new TestCommand(*this); }
    RWClassID isA() const override { return m_id; }
    // The hooks get a null pointer because this object is not of the concrete class they expect. A
    // visitor used with TestCommand must therefore not read through its argument.
    uint16_t accept(GVisitor* peripheral) override
    {
        switch (m_id) {
        case ClassID::GDocumentStart:
            return peripheral->visitDocumentStart(nullptr);
        case ClassID::GDocumentEnd:
            return peripheral->visitDocumentEnd(nullptr);
        case ClassID::GPageStart:
            return peripheral->visitPageStart(nullptr);
        case ClassID::GPageEnd:
            return peripheral->visitPageEnd(nullptr);
        case ClassID::GJobAbort:
            return peripheral->visitJobAbort(nullptr);
        case ClassID::GRectangleGraphic:
            return peripheral->visitRectangleGraphic(nullptr);
        // An ID without a case reaches no hook and counts as success with status 0.
        default:
            return 0;
        }
    }

private:
    RWClassID m_id;
};

// A link that writes "<name> <class ID>" into a shared log for each command
// its hooks see, and answers the status scripted for a class ID.
class LoggingLink : public GPeripheral {
public:
    LoggingLink(std::string name, std::vector<std::string>* log) : m_label(std::move(name)), m_log(log) { }

    LoggingLink* newSpecies() const override { return new LoggingLink(m_label, m_log); }
    LoggingLink* copy() const override { return new LoggingLink(*this); }
    int32_t capabilities() const override { return bits; }
    int32_t isReady() const override { return ready; }
    // Logs the word "scale" where the visit hooks log a number, and ignores its arguments.
    GScaleFactors scaleFactors(MPersistentObject*, GState*, int32_t, int32_t*) override
    {
        record("scale");
        return factors;
    }

    uint16_t visitDocumentStart(GDocumentStart* c) override
    {
        return answer(ClassID::GDocumentStart, [&] { return GPeripheral::visitDocumentStart(c); });
    }
    uint16_t visitDocumentEnd(GDocumentEnd* c) override
    {
        return answer(ClassID::GDocumentEnd, [&] { return GPeripheral::visitDocumentEnd(c); });
    }
    uint16_t visitPageStart(GPageStart* c) override
    {
        return answer(ClassID::GPageStart, [&] { return GPeripheral::visitPageStart(c); });
    }
    uint16_t visitJobAbort(GJobAbort* c) override
    {
        return answer(ClassID::GJobAbort, [&] { return GPeripheral::visitJobAbort(c); });
    }
    // Unlike the other visit hooks, this one does not call GPeripheral, so its own status is 0.
    uint16_t visitRectangleGraphic(GRectangleGraphic*) override
    {
        return answer(ClassID::GRectangleGraphic, [] { return uint16_t(0); });
    }

    // The script for a failure: when a hook's class ID equals failOn, it answers status. Both must
    // be set, since a status left at 0 looks like success.
    RWClassID failOn = 0;
    uint16_t status = 0;
    int32_t bits = 0;
    int32_t ready = 1;
    GScaleFactors factors {1.0f, 1.0f};

private:
    void record(const std::string& what)
    {
        // A null log turns recording off while the scripted answers still work.
        if (m_log) m_log->push_back(m_label + " " + what);
    }
    // Records before calling base, so this link's line comes ahead of anything base causes to be
    // logged. The base call runs even for the failing ID; only its result is replaced. With failOn
    // set to GPageStart and status 5, the page start is still handled by GPeripheral and then
    // answers 5.
    template <class Base>
    uint16_t answer(RWClassID id, Base base)
    {
        record(std::to_string(id));
        const uint16_t own = base();
        return id == failOn ? status : own;
    }

    std::string m_label;
    // Not owned, and shared by copies and by newSpecies, so the vector must outlive them.
    std::vector<std::string>* m_log;
};

// The error code of a result, or -1 when it is not an error command.
inline int errorCodeOf(const GCommand* command)
{
    // dynamic_cast of a null pointer gives null, so a null command also answers -1.
    const auto* error = dynamic_cast<const GErrorCommand*>(command);
    return error ? error->errorCode() : -1;
}

}  // namespace kv::test
