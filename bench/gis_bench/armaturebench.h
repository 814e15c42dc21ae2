#pragma once
// The fittings of generated networks of each size (consumers) tied to the
// network, timed against the network's load; 0 when every size ran.

#include <string>
#include <vector>

int runArmatureBench(const std::string& programDir, const std::vector<int>& sizes);
