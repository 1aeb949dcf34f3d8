// How much of the process's memory is resident, for the benchmarks that report memory per instance.
#pragma once

#include <cstddef>

namespace plugkit::platform {

// Bytes of the whole process resident in physical memory now; 0 where it cannot be read.
std::size_t ProcessResidentBytes() noexcept;

}  // namespace plugkit::platform
