// The program's version, and the version of the layout contract: the promise that one seed with
// the same settings and mesh places and builds the same clones. Any change that moves a clone
// (placement, rotation, size, vertex-map values, the order of points and polygons) must raise
// kLayoutContract in the same commit as the golden digests of tests/cli/layout_contract_test.cpp.
#pragma once

namespace strewel::cli {

constexpr const char *kProgramVersion = "1.5";
constexpr int kLayoutContract = 1;
// The even placement's own contract (--placement even): its generator, its streams and the order
// of its draws. Raised with the golden digests of its rows in tests/cli/layout_contract_test.cpp.
constexpr int kEvenLayoutContract = 1;

} // namespace strewel::cli
