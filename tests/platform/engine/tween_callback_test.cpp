// The tween callback type, and the reuse of ended sequences: neither may keep a capture alive
// longer than std::function and a freed sequence would have.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>

#include "platform/engine/tween.h"

namespace platform {
namespace {

// A closure holding a shared token (so that its copies and destruction can be counted), padded
// to a size: 16 bytes fit std::function's own buffer, 48 fill the callback's, 64 do not fit.
template <size_t Size>
TweenCallback counting(const std::shared_ptr<int>& token) {
  if constexpr (Size == sizeof token) {
    return [token] { ++*token; };
  } else {
    std::array<char, Size - sizeof token> pad{};
    return [token, pad]() mutable {
      ++*token;
      ++pad[0];
    };
  }
}

template <class Make>
void checkCopiesMovesAndRelease(Make make) {
  auto token = std::make_shared<int>(0);
  {
    TweenCallback a = make(token);
    ASSERT_TRUE(a);
    EXPECT_EQ(token.use_count(), 2);
    TweenCallback b = a;  // a copy holds a capture of its own
    EXPECT_EQ(token.use_count(), 3);
    a();
    b();
    EXPECT_EQ(*token, 2);

    TweenCallback c = std::move(a);  // a move takes it over and leaves nothing behind
    EXPECT_FALSE(a);
    EXPECT_THROW(a(), std::bad_function_call);
    EXPECT_EQ(token.use_count(), 3);
    c();
    EXPECT_EQ(*token, 3);

    b = c;  // assignment replaces the old capture
    EXPECT_EQ(token.use_count(), 3);
    c = nullptr;
    EXPECT_FALSE(c);
    EXPECT_EQ(token.use_count(), 2);
    b();
    EXPECT_EQ(*token, 4);
  }
  EXPECT_EQ(token.use_count(), 1);
}

TEST(TweenCallback, SmallFullAndLargeClosuresBehaveAsStdFunction) {
  checkCopiesMovesAndRelease(counting<16>);
  checkCopiesMovesAndRelease(counting<TweenCallback::kInlineSize>);
  checkCopiesMovesAndRelease(counting<64>);
  checkCopiesMovesAndRelease([](const std::shared_ptr<int>& token) {
    return TweenCallback(std::function<void()>([token] { ++*token; }));
  });
}

TEST(TweenCallback, EmptyCallablesGiveAnEmptyCallback) {
  void (*none)() = nullptr;
  EXPECT_FALSE(TweenCallback());
  EXPECT_FALSE(TweenCallback(nullptr));
  EXPECT_FALSE(TweenCallback(none));
  EXPECT_FALSE(TweenCallback(std::function<void()>()));
  EXPECT_TRUE(TweenCallback([] {}));
}

TEST(SequenceReuse, AnEndedSequenceLetsGoOfItsCallbacksAndTheNextStartsAfresh) {
  TweenManager tweens;
  auto token = std::make_shared<int>(0);
  bool completed = false;
  tweens.play(Sequence()
                  .appendInterval(0.5f)
                  .appendCallback([token] { ++*token; })
                  .onComplete([token, &completed] { completed = true; }));
  tweens.update(1.0f);
  EXPECT_TRUE(completed);
  EXPECT_EQ(*token, 1);
  EXPECT_EQ(token.use_count(), 1);

  // The next sequence gets the ended one's storage: it must start at its own time 0.
  int calls = 0;
  tweens.play(Sequence().appendInterval(0.5f).appendCallback([&calls] { ++calls; }));
  tweens.update(0.25f);
  EXPECT_EQ(calls, 0);
  tweens.update(0.25f);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST(InlineFunction, GettersAndSettersTakeAndGiveValuesAsStdFunction) {
  auto token = std::make_shared<int>(3);
  std::array<char, 24> pad{};  // with the token, fills the inline room
  InlineFunction<int(int)> add = [token, pad](int x) { return x + *token + pad[0]; };
  InlineFunction<int(int)> copy = add;
  EXPECT_EQ(add(4), 7);
  EXPECT_EQ(copy(1), 4);
  EXPECT_EQ(token.use_count(), 3);
  copy = nullptr;
  EXPECT_EQ(token.use_count(), 2);
  EXPECT_FALSE(InlineFunction<int(int)>(std::function<int(int)>()));
  EXPECT_THROW(copy(1), std::bad_function_call);
}

TEST(SequenceReuse, MoreSequencesEndingAtOnceThanAreKeptAllEnd) {
  TweenManager tweens;
  int calls = 0;
  for (int i = 0; i < 70; ++i)
    tweens.play(Sequence().appendInterval(0.5f).appendCallback([&calls] { ++calls; }));
  tweens.update(1.0f);
  EXPECT_EQ(calls, 70);
  EXPECT_EQ(tweens.activeCount(), 0u);
  EXPECT_EQ(tweens.activeSequenceCount(), 0u);
}

TEST(SequenceReuse, ReservedBoxesArePlayedAfreshAndComeBack) {
  TweenManager tweens;
  tweens.reserve(16, 8);
  EXPECT_EQ(tweens.spareSequences(), 8u);
  int calls = 0;
  tweens.play(Sequence().appendInterval(0.5f).appendCallback([&calls] { ++calls; }));
  EXPECT_EQ(tweens.spareSequences(), 7u);
  tweens.update(0.25f);
  EXPECT_EQ(calls, 0);
  tweens.update(0.25f);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(tweens.activeCount(), 0u);
  EXPECT_EQ(tweens.spareSequences(), 8u);
}

}  // namespace
}  // namespace platform
