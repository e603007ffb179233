# For testing frameworks that build engines from source (OpenBench and the like): `make EXE=NAME` builds the
# engine into ./NAME beside this file, through CMake, in a build folder of its own. `./NAME bench` prints the
# search's signature, its last line "N nodes M nps".
EXE ?= wbtolvar
BUILD_DIR ?= build-make
JOBS ?= 2

.PHONY: all clean
all:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTOLVAR_TESTS=OFF -DCMAKE_CXX_COMPILER=$(CXX)
	cmake --build $(BUILD_DIR) --target wbtolvar -j $(JOBS)
	cp $(BUILD_DIR)/wbtolvar $(EXE)

clean:
	rm -rf $(BUILD_DIR)
