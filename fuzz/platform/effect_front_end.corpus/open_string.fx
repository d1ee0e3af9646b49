float4 x <string s = "unterminated>;
