#pragma once

// The bare page walk of a first pull against an account server: every page fetched and received, nothing
// opened or stored. The floor the pull and load benchmarks are read beside.
#include "data/sync/api/api_client.h"
#include "data/sync/pull/pull_walk.h"
#include "util/json/json_value.h"
#include "util/time/timer_source.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace tesra::bench {

// Walks every page from the start under `token`; returns the bytes received.
inline qsizetype walkAllPages(sync::ApiClient& api, const QString& baseUrl, const QByteArray& token) {
    sync::PullWalk walk(0);
    qsizetype bytes = 0;
    while (!walk.done()) {
        sync::ApiRequest page{.url = sync::withQuery(sync::joinUrl(baseUrl, QStringLiteral("/tesras")), walk.query()),
                              .headers = {{"Authorization", QByteArray("Bearer ") + token}}};
        const sync::ApiResponse answer = QCoro::waitFor(api.send(std::move(page)));
        bytes += answer.body.size();
        const json::Value next = answer.object()->value(QStringLiteral("next_cursor"));
        walk.pageLanded(next.isString() ? std::optional(next.toString()) : std::nullopt, std::chrono::milliseconds(0));
    }
    return bytes;
}

// One walk per iteration over a client of its own; the milliseconds each took.
inline std::vector<double> timedPageWalks(benchmark::State& state, const QString& baseUrl, const QByteArray& token) {
    QNetworkAccessManager network;
    sync::ApiClient api(network, QtTimerSource::instance());
    std::vector<double> millis;
    for (auto _ : state) {
        QElapsedTimer watch;
        watch.start();
        benchmark::DoNotOptimize(walkAllPages(api, baseUrl, token));
        millis.push_back(double(watch.elapsed()));
    }
    return millis;
}

} // namespace tesra::bench
