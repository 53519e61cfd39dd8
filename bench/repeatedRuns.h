#pragma once

#include <benchmark/benchmark.h>

#include <vector>

// Initialises Google Benchmark for nine interleaved repetitions of each benchmark, reported as
// aggregates (the command line can still ask otherwise): a reporter reading the medians then
// compares sides that ran through the same busy and quiet moments of the machine. With five,
// one busy moment of the shared machine could still move a median by a tenth.
inline void initializeRepeatedRuns(int argc, char **argv)
{
    static char repetitions[] = "--benchmark_repetitions=9";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    static std::vector<char *> arguments;
    arguments.assign(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, {repetitions, interleaving, aggregates});
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
}
