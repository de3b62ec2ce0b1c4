# Set-up, build and test on a Debian machine (run as root so that missing
# packages can be installed).
PACKAGES := cmake g++ make libgtest-dev libopenblas-dev libopenblas-serial-dev libcminpack-dev liblapack-dev
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 60
BUILD := build
JOBS := $(shell nproc)

.PHONY: all deps build run test bench sanitize fuzz clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/korvex < examples/demo.cmd

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

bench: build
	./$(BUILD)/bench/korvex_bench

sanitize: deps
	cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEX_SANITIZE=ON
	cmake --build build-san -j $(JOBS)
	cd build-san && ctest -j $(JOBS) --output-on-failure

# Each libFuzzer harness for FUZZ_SECONDS; new inputs go to build-fuzz/corpus,
# leaks are not looked for (a harness leaves a reader that ends the program
# by a jump back, past its locals);
# crashes to build-fuzz/crash-*.
fuzz: deps
	@missing=""; for p in $(FUZZ_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; fi
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKORVEX_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)
	@for h in build-fuzz/tests/fuzz/fuzz_*; do \
	  n=$$(basename $$h | sed 's/^fuzz_//'); mkdir -p build-fuzz/corpus/$$n; \
	  echo "fuzzing $$n for $(FUZZ_SECONDS) s"; \
	  (cd build-fuzz && ASAN_OPTIONS=detect_leaks=0 ../$$h -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -detect_leaks=0 corpus/$$n ../tests/fuzz/corpus/$$n) || exit 1; \
	done

clean:
	rm -rf $(BUILD) build-san build-fuzz
