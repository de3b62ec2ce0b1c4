# Set-up, build and test on a Debian machine (run as root so that missing
# packages can be installed).
PACKAGES := cmake g++ make libgtest-dev libopenblas-dev libcminpack-dev liblapack-dev
BUILD := build
JOBS := $(shell nproc)

.PHONY: all deps build run test bench sanitize clean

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

clean:
	rm -rf $(BUILD) build-san
