#include "sink/sink.h"

#include <gtest/gtest.h>

#include "sink/test_sinks.h"

TEST(Sink, PutHelpersWriteTheirByteOrder) {
  std::vector<uint8_t> out;
  put_u8(&out, 0x1ff);
  put_u16be(&out, 0x12345);
  put_u32be(&out, 0xa1b2c3d4);
  put_u16le(&out, 0xbeef);
  put_u32le(&out, 0x01020304);
  const std::vector<uint8_t> want = {0xff, 0x23, 0x45, 0xa1, 0xb2, 0xc3, 0xd4,
                                     0xef, 0xbe, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(out, want);
}

TEST(Sink, ABufferHandsOnWholeBlocksAndStopsAtTheFirstRefusal) {
  FailAfter f;
  f.limit = 10;
  SinkBuffer b;
  b.sink = FailAfterSink(&f);
  b.block = 4;
  SinkBufferPut(&b, "abc");  // under a block: kept
  EXPECT_EQ(f.calls, 0);
  SinkBufferPut(&b, "defg");  // 7 bytes: handed on
  EXPECT_EQ(f.got, "abcdefg");
  EXPECT_EQ(b.handed, 7u);
  SinkBufferPut(&b, "hijk");  // would pass the limit: refused
  EXPECT_TRUE(b.failed);
  SinkBufferPut(&b, "lmnop");  // dropped without a call
  EXPECT_EQ(f.calls, 2);
  EXPECT_FALSE(SinkBufferFlush(&b));
  EXPECT_EQ(f.got, "abcdefg");

  std::string s;
  SinkBuffer ok;
  ok.sink = StringSink(&s);
  SinkBufferPut(&ok, "x\r\n");
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(SinkBufferFlush(&ok));
  EXPECT_EQ(s, "x\r\n");
}
