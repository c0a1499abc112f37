// Stands in for the pairing of requests and replies until it is built: no
// message is known to be a settled request yet.
#include "window/traffic_model.h"

std::optional<TrafficModel::RequestOutcome> TrafficModel::requestOutcome(uint64_t) const { return std::nullopt; }
