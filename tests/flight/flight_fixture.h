// Test support for the flight simulation: the program's model slots and device as the
// simulation sees them, small model fixtures with known radii and boxes, and a fixture that
// resets the game state, drives the clock and keys through the platform seam, and stands in
// for the frame drawing's update of each craft's world matrix and its inverse.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "flight/flight.h"
#include "models/qm.h"
#include "platform/d3d8/d3d8.h"

// The program's globals the simulation reads, defined here for the tests.
extern _QxMesh QxMesh[kCraftCount];
extern IDirect3DDevice8* pd3dDevice;

// One box of a fixture model: type character, min and max corners.
struct BoxSpec {
  char type;
  D3DXVECTOR3 min;
  D3DXVECTOR3 max;
};

class FlightTest : public testing::Test {
 public:
  static constexpr uint32_t kStartTicks = 100000;

  // What the frame drawing writes back into a craft: world matrix and its inverse.
  static void DrawCrafts();
  // One frame of the program: update, camera, drawing's matrix write-back.
  static void Frame();
  // Holds or releases a key in the key script.
  static void Key(int vk, bool down);
  static void Advance(uint32_t ms);

  // Puts a craft at a position with the start axes (right x, up y, forward z).
  static void Place(int i, D3DXVECTOR3 position, float speed = 0);

 protected:
  void SetUp() override;
  void TearDown() override;

  // Craft model i gets this radius and these boxes (kept alive by the fixture).
  void SetModel(int i, float radius, std::vector<BoxSpec> boxes);

 private:
  std::vector<_BoundBox> boxes_[kCraftCount];
};

bool Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tolerance);
std::string Show(const D3DXVECTOR3& v);
