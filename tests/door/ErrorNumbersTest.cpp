// The system's failures as the door's failure numbers, all in one table.
#include <gtest/gtest.h>

#include <cerrno>

#include "door/base/ErrorNumbers.h"

namespace nd {
namespace {

TEST(ErrorNumbers, ErrnoBecomesTheDoorsNumbering) {
  struct Case {
    int errnoValue;
    int number;
  };
  const Case cases[] = {
      {ENOENT, 53},       {ENOTDIR, 76}, {ELOOP, 76},   {EACCES, 70},  {EPERM, 70},    {EROFS, 70},
      {ENAMETOOLONG, 64}, {EMFILE, 67},  {ENFILE, 67},  {EIO, 57},     {EISDIR, 75},   {ENOSPC, 61},
      {EDQUOT, 61},       {EFBIG, 61},   {ENXIO, 68},   {ENODEV, 68},  {ENOMEDIUM, 71}, {ENOMEM, 7},
      {EBUSY, 75},        {EINVAL, 75},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureNumberOf(c.errnoValue), c.number) << "errno " << c.errnoValue;
}

}  // namespace
}  // namespace nd
