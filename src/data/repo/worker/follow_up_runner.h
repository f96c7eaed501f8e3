#pragma once

#include "util/coro/abandoned_frame.h"

#include <QCoroTask>
#include <QList>

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace tesra::repo {

// Runs one job at a time. A request while the job runs asks for exactly one more run (however many requests
// come), which starts with the state of its own moment; every caller resumes once the run that serves its
// request has finished. The job's failures stay with the job.
class FollowUpRunner {
public:
    explicit FollowUpRunner(std::function<QCoro::Task<void>()> job) : m_job(std::move(job)) {}
    FollowUpRunner(const FollowUpRunner&) = delete;
    FollowUpRunner& operator=(const FollowUpRunner&) = delete;
    // Callers still waiting are never resumed: the owner of the job is going.
    ~FollowUpRunner() {
        *m_alive = false;
        for (const Waiting& waiting : std::as_const(m_waiting))
            markFrameAbandoned(waiting.handle);
    }

    QCoro::Task<void> request() {
        const quint64 serving = m_started + 1;
        if (m_running)
            m_again = true;
        else
            drive();
        co_await Wait{this, serving};
    }

    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] quint64 runs() const { return m_finished; }

private:
    struct Waiting {
        quint64 run;
        std::coroutine_handle<> handle;
    };
    struct Wait {
        FollowUpRunner* runner;
        quint64 run;
        [[nodiscard]] bool await_ready() const noexcept { return runner->m_finished >= run; }
        void await_suspend(std::coroutine_handle<> handle) { runner->m_waiting.append({run, handle}); }
        void await_resume() const noexcept {}
    };

    QCoro::Task<void> drive() {
        const std::shared_ptr<bool> alive = m_alive;
        m_running = true;
        do {
            m_again = false;
            ++m_started;
            try {
                co_await m_job();
            } catch (...) {
            }
            if (!*alive) co_return;
            ++m_finished;
            resumeServed();
            if (!*alive) co_return;
        } while (m_again);
        m_running = false;
    }

    void resumeServed() {
        QList<Waiting> ready;
        for (qsizetype i = 0; i < m_waiting.size();) {
            if (m_waiting[i].run <= m_finished)
                ready.append(m_waiting.takeAt(i));
            else
                ++i;
        }
        for (const Waiting& w : ready)
            w.handle.resume();
    }

    std::function<QCoro::Task<void>()> m_job;
    bool m_running = false;
    bool m_again = false;
    quint64 m_started = 0;
    quint64 m_finished = 0;
    QList<Waiting> m_waiting;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tesra::repo
