/*
 * Checks ui::CalculateLayout and ui::EstimateLayoutSize on plain ui::Control children built in the
 * test, with no window involved. Each test fills a Children holder and sets a LayoutParams (kind,
 * padding, child_margin, wrap, tile_columns). It then lays the raw pointer list into a given rect
 * and compares the rects, which come back in child order, and the content size. Vertical,
 * horizontal, overlay, tile and wrapping layouts are covered, along with hidden, floating, bounded
 * and oversized children.
 */
#include "framework/ui/box_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/ui/control.h"

namespace {

using ui::CSize;
using ui::UiRect;

// A child that always asks for the same size.
class FixedChild : public ui::Control {
 public:
  // A width or height of -1 makes the child stretch along that axis, as the bounded-stretcher
  // cases use it. The margin defaults to an empty rect.
  FixedChild(int w, int h, UiRect margin = UiRect()) {
    SetFixedWidth(w, false, false);
    SetFixedHeight(h, false);
    SetMargin(margin, false);
  }
};

// Keeps each child alive in owned for the whole test, while raw gives CalculateLayout the plain
// pointer list it takes, in the order the children were added.
struct Children {
  std::vector<std::unique_ptr<ui::Control>> owned;
  std::vector<ui::Control*> raw;
  // Takes ownership of a freshly allocated control and hands the pointer back, so a test can still
  // set visibility, float or bounds on it.
  ui::Control* Add(ui::Control* c) {
    owned.emplace_back(c);
    raw.push_back(c);
    return c;
  }
};

TEST(BoxLayout, VerticalPlacesFixedAndSharesTheRestAmongStretchers) {
  Children kids;
  kids.Add(new FixedChild(-1, 30));
  kids.Add(new FixedChild(-1, -1));
  kids.Add(new FixedChild(50, 20, UiRect(5, 2, 0, 3)));
  kids.Add(new FixedChild(-1, -1));
  ui::LayoutParams p;
  p.kind = ui::LayoutKind::kVertical;
  p.padding = UiRect(10, 10, 10, 10);
  p.child_margin = 4;
  ui::ProposedLayout out = ui::CalculateLayout(p, kids.raw, UiRect(0, 0, 200, 200));
  // 180 high inside; fixed 30 + (20+5 margins) + 3 gaps of 4 = 67; 113 left for two stretchers.
  EXPECT_EQ(out.rects[0], UiRect(10, 10, 190, 40));
  // The 113 left over splits into 57 and 56, with the odd pixel going to the first stretcher,
  // which ends at 101 before the gap of 4.
  EXPECT_EQ(out.rects[1], UiRect(10, 44, 190, 101));
  // The fixed child starts after the gap at 105 plus its top margin 2. It is shifted right by its
  // left margin 5 instead of being stretched across.
  EXPECT_EQ(out.rects[2], UiRect(15, 107, 65, 127));
  // After the fixed child's bottom margin 3 (ending at 130) and a gap of 4, the last stretcher
  // fills down to the inner bottom at 190.
  EXPECT_EQ(out.rects[3], UiRect(10, 134, 190, 190));
  // The content height is the 180 inside the padding, not the whole 200.
  EXPECT_EQ(out.content.cy, 180);
}

TEST(BoxLayout, HiddenChildrenTakeNoSpaceAndFloatingOnesSitAtTheirMargin) {
  Children kids;
  kids.Add(new FixedChild(40, -1));
  ui::Control* hidden = kids.Add(new FixedChild(40, -1));
  hidden->SetVisible(false);
  ui::Control* floating = kids.Add(new FixedChild(10, 10, UiRect(70, 5, 0, 0)));
  floating->SetFloat(true);
  kids.Add(new FixedChild(-1, 20));
  ui::LayoutParams p;
  p.kind = ui::LayoutKind::kHorizontal;
  // There is no padding or gap here, so the flow uses the full 100-wide box.
  ui::ProposedLayout out = ui::CalculateLayout(p, kids.raw, UiRect(0, 0, 100, 50));
  EXPECT_EQ(out.rects[0], UiRect(0, 0, 40, 50));
  // The hidden child still has a slot in rects, but an empty one, and the next flowing child
  // starts right where the first ended.
  EXPECT_TRUE(out.rects[1].IsEmpty());
  // The floating child is placed from the box's origin by its margin (70,5) at its own 10 by 10
  // size, outside the flow.
  EXPECT_EQ(out.rects[2], UiRect(70, 5, 80, 15));
  // The last child stretches across the remaining 60 pixels but keeps its fixed height 20 at the
  // top instead of filling all 50.
  EXPECT_EQ(out.rects[3], UiRect(40, 0, 100, 20));
}

// A stretcher that reaches its minimum or maximum keeps it, and the free
// stretchers share what it leaves, so the box is filled whenever some
// stretcher can still take room.
TEST(BoxLayout, BoundedStretchersKeepTheirBoundAndTheOthersTakeTheRest) {
  // One child along the tested axis; -1 for min or max leaves that bound unset.
  struct Kid {
    int fixed;  // -1 stretches
    int min;
    int max;
  };
  // Worked case "maximum, then a minimum above the new share": an even third (33) exceeds the
  // first child's maximum, so it keeps 30. The 70 left gives 35 each, which is below the second
  // child's minimum, so that child keeps 40 and the free one takes the last 30.
  struct Case {
    const char* name;
    std::vector<Kid> kids;
    // Expected extents along the axis, in child order; they need not add up to 100.
    std::vector<int> sizes;
  } cases[] = {
      {"maximum, free", {{-1, -1, 10}, {-1, -1, -1}}, {10, 90}},
      {"free, maximum", {{-1, -1, -1}, {-1, -1, 10}}, {90, 10}},
      {"minimum, free", {{-1, 80, -1}, {-1, -1, -1}}, {80, 20}},
      {"maximum, minimum", {{-1, -1, 10}, {-1, 80, -1}}, {10, 90}},
      {"maximum and two free", {{-1, -1, 10}, {-1, -1, -1}, {-1, -1, -1}}, {10, 45, 45}},
      {"a fixed child first", {{20, -1, -1}, {-1, -1, -1}, {-1, -1, 30}}, {20, 50, 30}},
      {"maximum, then a minimum above the new share", {{-1, -1, 30}, {-1, 40, -1}, {-1, -1, -1}}, {30, 40, 30}},
      {"only bounded ones leave room empty", {{-1, -1, 10}, {-1, -1, 20}}, {10, 20}},
      {"minimums larger than the box", {{-1, 60, -1}, {-1, 60, -1}, {-1, -1, -1}}, {60, 60, 0}},
      {"odd pixels go to the first free ones", {{-1, -1, 1}, {-1, -1, -1}, {-1, -1, -1}}, {1, 50, 49}},
  };
  // Every case runs on both axes with the same numbers, so width and height must be laid out
  // alike.
  for (bool vertical : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (vertical ? " (vertical)" : " (horizontal)"));
      Children kids;
      for (const Kid& k : c.kids) {
        // The fixed value goes on the tested axis only; the cross axis stays -1 and stretches.
        ui::Control* child = kids.Add(vertical ? new FixedChild(-1, k.fixed) : new FixedChild(k.fixed, -1));
        if (vertical) {
          child->SetMinHeight(k.min, false);
          child->SetMaxHeight(k.max, false);
        } else {
          child->SetMinWidth(k.min, false);
          child->SetMaxWidth(k.max, false);
        }
      }
      ui::LayoutParams p;
      p.kind = vertical ? ui::LayoutKind::kVertical : ui::LayoutKind::kHorizontal;
      ui::ProposedLayout out = ui::CalculateLayout(p, kids.raw, UiRect(0, 0, 100, 100));
      std::vector<int> sizes;
      // edge holds the previous child's far side. The default params have no gap, so each child,
      // including a zero-sized one, must start exactly where the last ended.
      int edge = 0;
      for (const UiRect& r : out.rects) {
        sizes.push_back(vertical ? r.GetHeight() : r.GetWidth());
        EXPECT_EQ(vertical ? r.top : r.left, edge);  // side by side, no gaps
        edge = vertical ? r.bottom : r.right;
      }
      EXPECT_EQ(sizes, c.sizes);
    }
  }
}

// An overlay child is held to its minimum and maximum, stretching or not.
TEST(BoxLayout, OverlayKeepsChildrenWithinTheirMinimumAndMaximum) {
  struct Case {
    const char* name;
    int width, height;
    int min_width, max_width, min_height, max_height;
    UiRect rect;
  } cases[] = {
      {"stretching within a maximum", -1, -1, -1, 50, -1, 40, UiRect(5, 5, 55, 45)},
      {"stretching to a minimum wider than the box", -1, -1, 300, -1, 250, -1, UiRect(5, 5, 305, 255)},
      {"fixed under its minimum", 20, 10, 40, -1, 30, -1, UiRect(5, 5, 45, 35)},
      {"fixed over its maximum", 150, 150, -1, 100, -1, 60, UiRect(5, 5, 105, 65)},
      {"unbounded stretching", -1, -1, -1, -1, -1, -1, UiRect(5, 5, 195, 145)},
  };
  // The box is 200 by 150 with a margin of 5 all round, so an unbounded stretcher fills
  // (5,5)-(195,145). Otherwise the size is pushed up to the minimum, even past the box, or down to
  // the maximum, whether the child stretches or is fixed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Children kids;
    ui::Control* child = kids.Add(new FixedChild(c.width, c.height, UiRect(5, 5, 5, 5)));
    child->SetMinWidth(c.min_width, false);
    child->SetMaxWidth(c.max_width, false);
    child->SetMinHeight(c.min_height, false);
    child->SetMaxHeight(c.max_height, false);
    ui::LayoutParams p;
    p.kind = ui::LayoutKind::kOverlay;
    ui::ProposedLayout out = ui::CalculateLayout(p, kids.raw, UiRect(0, 0, 200, 150));
    EXPECT_EQ(out.rects[0], c.rect);
  }
}

TEST(BoxLayout, TileWrapsByColumnsOrByWidth) {
  struct Case {
    const char* name;
    int columns;
    int width;
    UiRect fourth;
  } cases[] = {
      {"three columns", 3, 500, UiRect(0, 22, 30, 42)},
      {"as many as fit", 0, 70, UiRect(32, 22, 62, 42)},
  };
  // With three columns the fourth child starts row two at column zero, with top 20 plus gap 2.
  // With tile_columns 0 the width decides: two tiles take 30+2+30 = 62 of 70 and a third would end
  // at 94, so the fourth child lands in row two, column one, at left 32.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Children kids;
    for (int i = 0; i < 5; ++i) kids.Add(new FixedChild(30, 20));
    ui::LayoutParams p;
    p.kind = ui::LayoutKind::kTile;
    p.child_margin = 2;
    p.tile_columns = c.columns;
    ui::ProposedLayout out = ui::CalculateLayout(p, kids.raw, UiRect(0, 0, c.width, 300));
    EXPECT_EQ(out.rects[3], c.fourth);
  }
}

// A wrapping row goes on while its children fit, then starts a new line
// below; a stretcher takes what is left of its own line, so what follows
// it sits at that line's right end. A child wider than the row keeps its
// width on a line of its own.
TEST(BoxLayout, WrappingRowBreaksIntoLinesAndStretchersFillTheirLine) {
  // In "two lines", 40+2+50 ends at 92 and the next 40 would end at 134, past 100, so it starts
  // line two at 30+2 = 32. There the stretcher gets 100-40-30-4 = 26 between the 40 and the 30. At
  // 35 wide each fixed child is wider than the row and takes its own line, and the stretcher gets
  // zero width on the third child's line.
  struct Case {
    const char* name;
    int width;
    std::vector<UiRect> rects;
    CSize content;
  } cases[] = {
      {"all on one line", 200,
       {UiRect(0, 0, 40, 30), UiRect(42, 0, 92, 30), UiRect(94, 0, 134, 30), UiRect(136, 0, 168, 30),
        UiRect(170, 0, 200, 30)},
       CSize(200, 30)},
      {"two lines", 100,
       {UiRect(0, 0, 40, 30), UiRect(42, 0, 92, 30), UiRect(0, 32, 40, 62), UiRect(42, 32, 68, 62),
        UiRect(70, 32, 100, 62)},
       CSize(100, 62)},
      {"narrower than a child", 35,
       {UiRect(0, 0, 40, 30), UiRect(0, 32, 50, 62), UiRect(0, 64, 40, 94), UiRect(42, 64, 42, 94),
        UiRect(0, 96, 30, 126)},
       CSize(50, 126)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Children kids;
    kids.Add(new FixedChild(40, 30));
    kids.Add(new FixedChild(50, 30));
    kids.Add(new FixedChild(40, 30));
    kids.Add(new FixedChild(-1, 30));
    kids.Add(new FixedChild(30, 30));
    ui::LayoutParams p;
    p.kind = ui::LayoutKind::kHorizontal;
    p.wrap = true;
    p.child_margin = 2;
    ui::ProposedLayout out = ui::CalculateLayout(p, kids.raw, UiRect(0, 0, c.width, 300));
    EXPECT_EQ(out.rects, c.rects);
    EXPECT_EQ(out.content, c.content);
    // A box of automatic height asks for all its lines.
    p.padding = UiRect(3, 4, 3, 4);
    // The available width is c.width plus the 3+3 side padding so the lines break as above.
    // Passing 0 for the height leaves the estimate to supply it, and the 4+4 vertical padding is
    // added to the lines' total.
    EXPECT_EQ(ui::EstimateLayoutSize(p, kids.raw, CSize(c.width + 6, 0)).cy, c.content.cy + 8);
  }
}

// Actions held to the right by a leading stretcher stay there when they
// wrap: the line below lies at the right end, not under the stretcher.
TEST(BoxLayout, AWrappingRowThatBeginsWithAStretcherKeepsItsLinesAtTheRightEnd) {
  Children kids;
  kids.Add(new FixedChild(-1, 30));
  kids.Add(new FixedChild(40, 30));
  kids.Add(new FixedChild(50, 30));
  kids.Add(new FixedChild(40, 30));
  ui::LayoutParams p;
  p.kind = ui::LayoutKind::kHorizontal;
  p.wrap = true;
  p.child_margin = 2;
  // The stretcher gets 100-40-50-4 = 6 on line one. The last 40 no longer fits and goes to 60..100
  // on line two.
  ui::ProposedLayout out = ui::CalculateLayout(p, kids.raw, UiRect(0, 0, 100, 300));
  const std::vector<UiRect> rects = {UiRect(0, 0, 6, 30), UiRect(8, 0, 48, 30), UiRect(50, 0, 100, 30),
                                     UiRect(60, 32, 100, 62)};
  EXPECT_EQ(out.rects, rects);
  EXPECT_EQ(out.content, CSize(100, 62));
}

TEST(BoxLayout, EstimateOfAutoBoxSumsChildrenAndPadding) {
  Children kids;
  kids.Add(new FixedChild(30, 20));
  kids.Add(new FixedChild(50, 10, UiRect(0, 5, 0, 5)));
  ui::LayoutParams p;
  p.kind = ui::LayoutKind::kVertical;
  p.padding = UiRect(1, 2, 3, 4);
  p.child_margin = 6;
  // Height is 20, a gap of 6, then 5+10+5 for the margined child, plus top 2 and bottom 4 padding,
  // giving 52. Width is the wider child's 50 plus left 1 and right 3, giving 54. The zero
  // available size is what the test passes for an automatic box.
  CSize size = ui::EstimateLayoutSize(p, kids.raw, CSize(0, 0));
  EXPECT_EQ(size, CSize(54, 52));
}

}  // namespace

namespace {

TEST(BoxLayout, AbsurdSizesFromASkinStayInOrder) {
  // Skin numbers this large would add up past an int.
  Children kids;
  for (int i = 0; i < 3; ++i) {
    // Sizes go through SetAttribute, the way a skin sets them, so the values pass through
    // attribute parsing.
    ui::Control* c = kids.Add(new ui::Control);
    c->SetAttribute(L"width", L"999999999");
    c->SetAttribute(L"margin", L"999999999,0,999999999,0");
  }
  ui::LayoutParams p;
  p.kind = ui::LayoutKind::kHorizontal;
  ui::ProposedLayout out = ui::CalculateLayout(p, kids.raw, UiRect(0, 0, 200, 50));
  // Whatever the layout does with the overflowing sums, every child must keep a positive width and
  // start strictly right of the previous one, as the left and right margins require.
  for (std::size_t i = 0; i < out.rects.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(out.rects[i].GetWidth(), 0);
    if (i > 0) {
      EXPECT_GT(out.rects[i].left, out.rects[i - 1].right);
    }
  }
  EXPECT_GT(out.content.cx, 0);
}

}  // namespace
