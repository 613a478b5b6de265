@0xc6a2f0d1e4b38a02;

const shopName :Text = "corner shop";
