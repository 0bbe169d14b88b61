// The lists the game's component searches borrow: handed back empty, storage kept, and lent
// again to the next search, one list per search that is open at once.
#include <gtest/gtest.h>

#include "actors/scratch_list.h"

namespace game {
namespace {

struct Item {};

TEST(ScratchList, ALentListComesBackEmptyWithTheStorageOfTheLastSearch) {
  Item items[40];
  const Item* const* storage = nullptr;
  size_t capacity = 0;
  {
    ScratchList<Item> list;
    for (Item& i : items) list->push_back(&i);
    storage = list->data();
    capacity = list->capacity();
  }
  ScratchList<Item> again;
  EXPECT_TRUE(again->empty());
  EXPECT_EQ(again->data(), storage);
  EXPECT_EQ(again->capacity(), capacity);
}

TEST(ScratchList, ASearchInsideAnotherGetsAListOfItsOwn) {
  Item a, b;
  ScratchList<Item> outer;
  outer->push_back(&a);
  {
    ScratchList<Item> inner;
    EXPECT_TRUE(inner->empty());
    inner->push_back(&b);
    EXPECT_NE(inner->data(), outer->data());
  }
  ASSERT_EQ(outer->size(), 1u);
  EXPECT_EQ((*outer)[0], &a);
}

}  // namespace
}  // namespace game
