# The two commands a newcomer needs: 'make play' and 'make test'. Both install what is missing.
BUILD_DIR ?= build/release
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
# CI builds with warnings as errors; a local build only shows them.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: deps configure build play test test-sanitize bench format clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBROADSIDE_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# play opens the game window; with no display it runs the headless demo script instead and
# prints its debug log and state lines.
DEMO_ARGS ?= --headless --script scripts/demo.script --log - --data-dir build/play-data
play: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_DIR)/broadside $(ARGS); \
	else \
	  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running the headless demo, scripts/demo.script."; \
	  $(BUILD_DIR)/broadside $(DEMO_ARGS) $(ARGS); \
	fi

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_DIR ?= build/asan
test-sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DBROADSIDE_SANITIZE=ON \
		-DBROADSIDE_WERROR=$(WERROR) -DBROADSIDE_BENCH=OFF >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@$(BUILD_DIR)/bench/broadside_bench

# The same files as the format_check test: the list is in scripts/format-check.cmake.
format:
	@cmake -DCLANG_FORMAT="$$(command -v clang-format || command -v clang-format-14)" \
		-DROOT=$(CURDIR) -DFIX=ON -P scripts/format-check.cmake

clean:
	@rm -rf build
