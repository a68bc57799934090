#pragma once

#include "Model/TrafficEntry.h"
#include "Model/TrafficReport.h"

namespace quorvelin {

// Where captured traffic goes: the log of the application model. Used on the UI thread only; the
// stub service reaches it through tasks it posts there, in request order.
class TrafficSink {
public:
    virtual ~TrafficSink() = default;
    // Appends one captured request to the log.
    virtual void record(TrafficEntry entry) = 0;
    // Completes the logged entry the report names, and its copies; a report for an entry no longer
    // logged changes nothing.
    virtual void applyReport(const TrafficReport& report) = 0;
};

} // namespace quorvelin
