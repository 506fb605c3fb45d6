/*
 * Moves a request's payload and outcome between the submitting thread and the worker. The
 * submitter waits on the completion event, Complete or Cancel ends that wait, and CopyResult then
 * carries the outcome from the queued copy to the caller's request. Complete, Cancel and a
 * timed-out wait change the flags under m_eventLock; CopyResult takes no lock and so belongs after
 * the wait.
 */
#include "toolbox/bus/queue/CBusRequest.h"

#include <algorithm>
#include <new>

CBusRequest::CBusRequest(const uint8_t* payload, uint32_t length, uint32_t capacity, CStatusMechanism* mechanism,
    CValueCodec* codec, CTrapNotifier* notifier, int32_t kind)
    : m_mechanism(mechanism), m_codec(codec), m_notifier(notifier), m_kind(kind)
{
    try {
        m_payload.resize(capacity);
    } catch (const std::bad_alloc&) {
        // The empty buffer is the sign of failure: IsValid answers false and SetPayload refuses.
        return;
    }
    if (payload != nullptr && length <= capacity) {
        std::copy_n(payload, length, m_payload.begin());
        m_payloadLength = length;
    }
}

CBusRequest::CBusRequest(const CBusRequest& other)
    : m_owner(other.m_owner),
      m_mechanism(other.m_mechanism),
      m_codec(other.m_codec),
      m_notifier(other.m_notifier),
      m_payload(other.m_payload),
      m_payloadLength(other.m_payloadLength),
      m_kind(other.m_kind),
      m_result(other.m_result.load()),
      m_cancelled(other.m_cancelled.load())
{ }

bool CBusRequest::SetPayload(const uint8_t* data, uint32_t length)
{
    if (m_payload.empty()) return false;
    if (data == nullptr && length == 0) {
        std::fill(m_payload.begin(), m_payload.end(), 0);
        m_payloadLength = 0;
        return true;
    }
    if (data == nullptr || length == 0 || length > m_payload.size()) return false;
    std::copy_n(data, length, m_payload.begin());
    m_payloadLength = length;
    return true;
}

bool CBusRequest::WaitForCompletion(uint32_t milliseconds, CBusClock& clock)
{
    std::unique_lock lock(m_eventLock);
    if (clock.WaitFor(m_event, lock, CBusClock::Duration(milliseconds), [this] { return m_signalled; })) {
        // Consumes the signal, so another wait needs another Complete or Cancel. Cancel signals
        // too, so true alone does not mean the request was performed.
        m_signalled = false;
        return true;
    }
    // The worker may still hold this request; the flag makes it drop the request instead of
    // completing it.
    m_cancelled = 1;
    m_result = 0;
    return false;
}

void CBusRequest::Complete(int32_t result)
{
    std::lock_guard lock(m_eventLock);
    m_result = result;
    m_signalled = true;
    m_event.notify_all();
}

void CBusRequest::Cancel()
{
    std::lock_guard lock(m_eventLock);
    m_cancelled = 1;
    m_result = 0;
    m_signalled = true;
    m_event.notify_all();
}

void CBusRequest::CopyResult(const CBusRequest& from)
{
    if (!m_payload.empty() && !from.m_payload.empty()) {
        // An empty or differently sized source clears the payload, so no stale request bytes pass
        // for an answer.
        if (from.m_payloadLength != 0 && from.m_payload.size() == m_payload.size()) {
            m_payload = from.m_payload;
            m_payloadLength = from.m_payloadLength;
        } else {
            std::fill(m_payload.begin(), m_payload.end(), 0);
            m_payloadLength = 0;
        }
    }
    m_result = from.m_result.load();
    m_cancelled = from.m_cancelled.load();
}
