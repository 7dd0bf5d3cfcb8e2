#pragma once

// The process' own memory, read from /proc/self, for the tests and benchmarks that measure what work costs.
namespace testsupport {

// Resident memory now (VmRSS) in MB; -1 when it cannot be read.
double residentMb();
// The peak of resident memory (VmHWM) in MB since the start or the last resetPeakMemory(); -1 when unknown.
double peakMb();
// Sets the peak back to what is resident now; false when the system does not allow it.
bool resetPeakMemory();

} // namespace testsupport
