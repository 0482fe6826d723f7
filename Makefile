# Zarvek: `make run` installs what is missing, builds and flies; `make test` runs every test.
# `make install PREFIX=...` installs the program, tools, libraries, headers and data;
# `make package` makes the Debian package in $(BUILD).
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: deps configure build run test install package clean

deps:
	@bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program, the libraries it links and the models and images it loads: no test
# program or benchmark stands between a fresh clone and the first frame.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target zarvek assets
	cd $(BUILD)/run && ../bin/zarvek

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD)
