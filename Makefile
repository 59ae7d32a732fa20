# Strewel: build, test and demo on a fresh Debian machine.
#   make demo   builds everything and scatters rocks over the example meadow (out/meadow.lwo, out/meadow.glb)
#   make test   builds everything and runs every test

BUILD      ?= build
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
SANBUILD   ?= $(BUILD)-sanitize
FUZZBUILD  ?= $(BUILD)-fuzz
# Seconds each reader's fuzz target runs in `make test`; FUZZ_SECONDS=300 make test-fuzz goes deeper.
FUZZ_SECONDS ?= 5
# What building needs (npm fetches three.js for the studio page), and what only the tests need
# (an outside reader of our files, the browser the studio test drives, and clang with its
# libFuzzer runtime for the readers' fuzz targets).
PACKAGES   := cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libtinygltf-dev \
              nlohmann-json3-dev nodejs npm binutils libcpp-httplib-dev libfmt-dev
TEST_PACKAGES := assimp-utils chromium clang libclang-rt-dev
STREWEL    := $(BUILD)/bin/strewel

.PHONY: all deps test-deps install-packages configure build test test-sanitize test-fuzz demo bench clean

all: build

# Installs missing Debian packages when run as root; otherwise prints the command and stops.
# A nodejs from outside Debian brings its own npm and conflicts with Debian's npm package,
# so an npm command already on the PATH counts as installed.
deps:
	@$(MAKE) --no-print-directory install-packages WANT="$(PACKAGES)"

test-deps:
	@$(MAKE) --no-print-directory install-packages WANT="$(PACKAGES) $(TEST_PACKAGES)"

install-packages:
	@missing=""; for p in $(WANT); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || \
	  { [ "$$p" = npm ] && command -v npm >/dev/null; } || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = "0" ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null || exit 1; \
	  else \
	    echo "missing packages; run as root:"; echo "  apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Every test on the release build, then the tests of the readers, the host and the plug-in again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-deps build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-sanitize
	@$(MAKE) --no-print-directory test-fuzz

# LeakSanitizer's tracer can crash on the thread-local storage of the loaded plug-in when it
# intercepts __tls_get_addr, turning a clean run into a failure; leaks are still found without it.
SANITIZER_OPTIONS := intercept_tls_get_addr=0

test-sanitize: test-deps
	@cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_C_FLAGS=-O1 \
	  -DSTREWEL_SANITIZE=ON -DSTREWEL_BENCH=OFF >/dev/null
	@cmake --build $(SANBUILD) -j $(JOBS) --target test_io test_host test_plugin
	@for t in test_io test_host test_plugin; do \
	  echo "== $$t (AddressSanitizer, UndefinedBehaviorSanitizer)"; \
	  (cd $(SANBUILD) && ASAN_OPTIONS=$(SANITIZER_OPTIONS) LSAN_OPTIONS=$(SANITIZER_OPTIONS) \
	    ./bin/$$t --gtest_brief=1) || exit 1; \
	done

# Each reader's libFuzzer target (under AddressSanitizer and UndefinedBehaviorSanitizer) for
# FUZZ_SECONDS, starting from the committed corpus in io/fuzz/corpus; what it finds new goes to a
# folder of the fuzz build, never into the corpus. A crash leaves its input in $(FUZZBUILD).
test-fuzz: test-deps
	@cmake -S . -B $(FUZZBUILD) -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_FLAGS="-O1 -g" -DSTREWEL_FUZZ=ON -DSTREWEL_SANITIZE=ON -DSTREWEL_BENCH=OFF >/dev/null
	@cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzz_lwo fuzz_obj fuzz_gltf
	@for r in lwo obj gltf; do \
	  echo "== fuzz_$$r ($(FUZZ_SECONDS) s from io/fuzz/corpus/$$r)"; \
	  mkdir -p $(FUZZBUILD)/found/$$r; \
	  (cd $(FUZZBUILD) && ASAN_OPTIONS=$(SANITIZER_OPTIONS) ./bin/fuzz_$$r -max_total_time=$(FUZZ_SECONDS) \
	    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 found/$$r $(CURDIR)/io/fuzz/corpus/$$r \
	    >found/$$r.log 2>&1); status=$$?; \
	  if [ $$status -ne 0 ]; then tail -n 40 $(FUZZBUILD)/found/$$r.log; exit 1; fi; \
	  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" $(FUZZBUILD)/found/$$r.log; \
	done

# The example: rocks scattered over examples/meadow.lwo, steered by its "density" and "size" weight maps.
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target strewel
	@mkdir -p out
	$(STREWEL) examples/meadow.lwo -o out/meadow.lwo --preset examples/meadow.json --force
	$(STREWEL) examples/meadow.lwo -o out/meadow.glb --preset examples/meadow.json --force

bench: build
	@for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(SANBUILD) out
