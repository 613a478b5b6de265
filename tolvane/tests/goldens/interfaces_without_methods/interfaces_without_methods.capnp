# Interfaces without methods, plain and generic: client, server trait and
# dispatch with only the catch-all arm.
@0xd5e1c3a7b9f2046a;
interface Empty @0xa1b2c3d4e5f60718 {}
interface Store @0xb1b2c3d4e5f60718 (T) {}
