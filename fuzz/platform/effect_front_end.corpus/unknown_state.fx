technique T { pass {
Foo = 1; } }
